unit Unicode;

interface

uses
  SysUtils;

implementation

procedure Résumé(const Größe: Integer);
begin
  WriteLn(Größe, 'naïve ''quoted'' ✓');
end;

function Σummen(Ñ: Integer): Integer;
var
  Ämter: Integer;
begin
  Ämter := Ñ;
  Result := Ämter;
end;

end.
