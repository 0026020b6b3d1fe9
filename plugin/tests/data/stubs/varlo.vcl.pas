unit Varlo.VCL;

{ Stand-in for the logging unit: just the names the inserted calls use. }

interface

type
  TVlLevel = (lvDebug, lvVerbose, lvMessage, lvWarning, lvError, lvFatal);

  TVlSession = class
  public
    procedure EnterMethod(const AName: string); overload;
    procedure EnterMethod(AInstance: TObject; const AName: string); overload;
    procedure EnterMethod(ALevel: TVlLevel; const AName: string); overload;
    procedure EnterMethod(ALevel: TVlLevel; AInstance: TObject; const AName: string); overload;
    procedure LeaveMethod(const AName: string); overload;
    procedure LeaveMethod(AInstance: TObject; const AName: string); overload;
    procedure LeaveMethod(ALevel: TVlLevel; const AName: string); overload;
    procedure LeaveMethod(ALevel: TVlLevel; AInstance: TObject; const AName: string); overload;
    function TrackMethod(const AName: string): IInterface; overload;
    function TrackMethod(AInstance: TObject; const AName: string): IInterface; overload;
    function TrackMethod(ALevel: TVlLevel; const AName: string): IInterface; overload;
    function TrackMethod(ALevel: TVlLevel; AInstance: TObject; const AName: string): IInterface; overload;
  end;

implementation

procedure TVlSession.EnterMethod(const AName: string); begin end;
procedure TVlSession.EnterMethod(AInstance: TObject; const AName: string); begin end;
procedure TVlSession.EnterMethod(ALevel: TVlLevel; const AName: string); begin end;
procedure TVlSession.EnterMethod(ALevel: TVlLevel; AInstance: TObject; const AName: string); begin end;
procedure TVlSession.LeaveMethod(const AName: string); begin end;
procedure TVlSession.LeaveMethod(AInstance: TObject; const AName: string); begin end;
procedure TVlSession.LeaveMethod(ALevel: TVlLevel; const AName: string); begin end;
procedure TVlSession.LeaveMethod(ALevel: TVlLevel; AInstance: TObject; const AName: string); begin end;
function TVlSession.TrackMethod(const AName: string): IInterface; begin Result := nil; end;
function TVlSession.TrackMethod(AInstance: TObject; const AName: string): IInterface; begin Result := nil; end;
function TVlSession.TrackMethod(ALevel: TVlLevel; const AName: string): IInterface; begin Result := nil; end;
function TVlSession.TrackMethod(ALevel: TVlLevel; AInstance: TObject; const AName: string): IInterface;
begin Result := nil; end;

end.
