unit IncUses;

{ A unit whose uses clause and declarations stand in an include file, as
  header translations keep them: the instrumenting can't see the clause and
  must not add a second one. }

{$mode objfpc}

interface

{$include IncUses.inc}

function Twice(A: Integer): Integer;

implementation

function Twice(A: Integer): Integer;
begin
  Result := A * 2
end;

constructor TCounter.Create(AStart: Integer);
begin
  inherited Create;
  FCount := AStart;
end;

procedure TCounter.Step;
begin
  FCount := Twice(FCount);
end;

end.
