unit Stubbed;

{ The unit twice over: an empty stand-in where the feature is missing, the
  real unit otherwise. The later interface part is the one that compiles. }

{$mode objfpc}{$H+}

{$IFDEF STUBBED_UNSUPPORTED}
interface
implementation
end.
{$ELSE}
interface

uses
  SysUtils;

type
  TGreeter = class
  public
    function Greet(const AName: string): string;
  end;

procedure Run;

implementation

function TGreeter.Greet(const AName: string): string;
begin
  Result := Format('Hello, %s', [AName])
end;

procedure Run;
begin
  with TGreeter.Create do
    try
      WriteLn(Greet('you'))
    finally
      Free
    end
end;

end.
{$ENDIF}
