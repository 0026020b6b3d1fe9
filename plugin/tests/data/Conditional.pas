unit Conditional;

interface

uses
  SysUtils;

procedure Run(A: Integer);
function Pick(A: Integer): Integer;

implementation

{$IFDEF FPC}
  {$DEFINE HAVE_FAST}
{$ENDIF}

procedure Run(A: Integer);
begin
{$IFDEF HAVE_FAST}
  if A > 0 then
    WriteLn('fast');
{$ELSE}
  WriteLn('slow');
{$ENDIF}
end;

{$IFDEF HAVE_FAST}
function Pick(A: Integer): Integer;
begin
  Result := A + 1;
end;
{$ELSE}
function Pick(A: Integer): Integer;
begin
  Result := A - 1;
end;
{$ENDIF}

procedure Helper; (* a helper
  over two lines *)
begin
  // nothing to do
end;

end.
