unit Shapes;

{ Classes, records with methods, class methods, nested routines, forward and
  external declarations: the shapes a unit of real code is made of. }

interface

uses
  SysUtils, Classes;

type
  TShape = class(TObject)
  private
    FName: string;
  public
    constructor Create(const AName: string);
    destructor Destroy; override;
    class function Kind: string;
    function Area: Double; virtual;
    property Name: string read FName write FName;
  end;

  TPoint2 = record
    X, Y: Integer;
    function Sum: Integer;
    procedure Reset;
  end;

function Twice(A: Integer): Integer;

implementation

type
  EShapeError = class(Exception);
  TShapeClass = class of TShape;

  TLocalRec = record
    case Tag: Integer of
      0: (I: Integer);
      1: (D: Double);
  end;

function LibAbs(X: LongInt): LongInt; cdecl; external 'c' name 'abs';

procedure Later(A: Integer); forward;

constructor TShape.Create(const AName: string);
begin
  inherited Create;
  FName := AName;
end;

destructor TShape.Destroy;
begin
  FName := '';
  inherited;
end;

class function TShape.Kind: string;
begin
  Result := 'shape';
end;

function TShape.Area: Double;

  function Scale(F: Double): Double;

    function One: Double;
    begin
      Result := 1.0;
    end;

  begin
    Result := F * One;
  end;

var
  R: TLocalRec;
begin
  R.I := 2;
  try
    Result := Scale(R.I);
  finally
    R.I := 0;
  end;
end;

function TPoint2.Sum: Integer;
begin
  Result := X + Y;
end;

procedure TPoint2.Reset;
begin
  X := 0;
  Y := 0;
end;

function Twice(A: Integer): Integer;
begin
  case A of
    0: Result := 0;
  else
    Result := A * 2;
  end;
  Later(Result);
end;

procedure Later(A: Integer);
begin
  if A < 0 then
    raise EShapeError.Create('negative');
end;

end.
