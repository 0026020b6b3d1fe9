unit AsmInline;

{$ASMMODE intel}

interface

uses
  SysUtils;

function Fast(A: Integer): Integer; inline;
procedure NoOp;
function Plain: Integer;

implementation

function Fast(A: Integer): Integer; inline;
begin
  Result := A + 1;
end;

procedure NoOp; assembler;
asm
  nop
end;

function Plain: Integer;
begin
  asm
    nop
  end;
  Result := 1;
end;

end.
