{ FindFirst and FindNext of the Dos unit: every entry that matches the pattern (first
  argument) with the attributes (second argument, a number; AnyFile when absent), its
  attributes and size; then the DosError that ended the search. }
program fpfind;
uses Dos;
var
  sr: SearchRec;
  attr, code: integer;
begin
  attr := AnyFile;
  if ParamCount >= 2 then
    Val(ParamStr(2), attr, code);
  FindFirst(ParamStr(1), attr, sr);
  while DosError = 0 do
  begin
    Write(sr.Name, ' ', sr.Attr);
    if sr.Attr and Directory = 0 then
      Write(' ', sr.Size);
    WriteLn;
    FindNext(sr);
  end;
  WriteLn('DosError ', DosError);
  FindClose(sr);
end.
