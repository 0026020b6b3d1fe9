program Tool;

{ A program without a uses clause; its mode switches must stay before the
  clause the instrumenting adds. }

{$mode objfpc}{$H+}
{$modeswitch advancedrecords}

type
  TRange = record
    Low, High: Integer;
    function Width: Integer;
  end;

function TRange.Width: Integer;
begin
  Result := High - Low
end;

procedure Report(const R: TRange);

  function Describe(W: Integer): string;
  begin
    if W > 0 then
      Result := 'wide'
    else
      Result := 'narrow'
  end;

begin
  WriteLn(Describe(R.Width))
end;

var
  R: TRange;
begin
  R.Low := 1;
  R.High := 4;
  Report(R)
end.
