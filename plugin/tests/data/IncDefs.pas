unit IncDefs;

{ A unit that includes its settings before the interface part's first
  declaration: the included file holds no uses clause, so the unit gets one. }

{$mode objfpc}

interface

{$include IncDefs.inc}

function Triple(A: Integer): Integer;

implementation

function Triple(A: Integer): Integer;
begin
  Result := A * Factor
end;

end.
