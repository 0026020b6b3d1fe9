unit Varlo.VCL.VlAuto;

interface

uses
  Varlo.VCL;

var
  VlMain: TVlSession;
  Other: TVlSession;

implementation

end.
