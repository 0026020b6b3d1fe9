library Plugin;

{ A library with a uses clause and exported routines. }

{$mode delphi}

uses
  SysUtils;

type
  TVersion = packed record
    Major, Minor: Word;
    function Text: string;
  end;

function TVersion.Text: string;
begin
  Result := IntToStr(Major) + '.' + IntToStr(Minor)
end;

function PluginVersion: PChar; cdecl;
var
  V: TVersion;
begin
  V.Major := 1;
  V.Minor := 2;
  Result := PChar(V.Text)
end;

procedure PluginReset; cdecl;
begin
end;

exports
  PluginVersion,
  PluginReset;

begin
end.
