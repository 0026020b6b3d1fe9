unit Values;

{ Records, old-style objects and helpers, whose Self is no TObject, and
  statements that end without a semicolon before the routine's "end". No
  uses clause in the interface part. }

{$mode objfpc}{$H+}

interface

{$modeswitch advancedrecords}
{$modeswitch typehelpers}

type
  TPair = record
    A, B: Integer;
    constructor Create(AA, AB: Integer);
    function Sum: Integer;
    procedure Swap;
  end;

  generic TBox<T> = record
    Value: T;
    function Get: T;
  end;

  PCounter = ^TCounter;
  TCounter = object
    Count: Integer;
    constructor Init;
    destructor Done; virtual;
    procedure Bump; virtual;
  end;

  TPairHelper = record helper for TPair
    function Product: Integer;
  end;

  TIntHelper = type helper for Integer
    function Twice: Integer;
  end;

  TNamed = class
  private
    FName: string;
  public
    constructor Create(const AName: string);
    function Describe: string; virtual;
  end;

  TNamedHelper = class helper for TNamed
    function Shout: string;
  end;

function Classify(N: Integer): string;

implementation

constructor TPair.Create(AA, AB: Integer);
begin
  A := AA;
  B := AB
end;

function TPair.Sum: Integer;
begin
  Result := A + B
end;

procedure TPair.Swap;
var
  T: Integer;
begin
  T := A;
  A := B;
  B := T;
end;

function TBox.Get: T;
begin
  Result := Value
end;

constructor TCounter.Init;
begin
  Count := 0
end;

destructor TCounter.Done;
begin
end;

procedure TCounter.Bump;
begin
  if Count < High(Integer) then
    Inc(Count)
  else
end;

function TPairHelper.Product: Integer;
begin
  Result := A * B
end;

function TIntHelper.Twice: Integer;
begin
  Result := Self * 2
end;

constructor TNamed.Create(const AName: string);
begin
  inherited Create;
  FName := AName
end;

function TNamed.Describe: string;
begin
  try
    Result := FName
  finally
    FName := FName + '!'
  end
end;

function TNamedHelper.Shout: string;
begin
  Result := UpCase(Describe) // a comment after the last statement
end;

function Classify(N: Integer): string;
var
  I: Integer;
begin
  case N of
    0: Result := 'zero';
  else
    Result := 'some'
  end;
  I := 0;
  repeat
    Inc(I)
  until I >= N
end;

end.
