unit Instrumented;

interface

uses
  Classes, SysUtils, varlo.vcl;

type
  TWorker = class
    procedure Work;
    class procedure Make;
  end;

implementation

procedure TWorker.Work;
begin
  Other.EnterMethod(Self, 'Work');
  Sleep(1);
  Other.LeaveMethod(Self, 'Work');
end;

class procedure TWorker.Make;
begin
  VlMain.EnterMethod(lvDebug, 'TWorker.Make');
  try
    Sleep(1);
  finally
    Sleep(2);
  end;
end;

procedure Free;
begin
  Sleep(3);
  VlMain.LeaveMethod('Free');
end;

end.
