{ File attributes through the Dos unit: a file made hidden, then system and read-only, read
  back with GetFAttr and looked for with FindFirst by a plain search and by one that asks for
  hidden and system files; then made plain again and erased. }
program fpattr;
uses Dos;
var
  f: file;
  attr: word;

procedure find(what: word);
var
  sr: SearchRec;
begin
  Write('find ', what, ':');
  FindFirst('*.DAT', what, sr);
  while DosError = 0 do
  begin
    Write(' ', sr.Name, ' ', sr.Attr);
    FindNext(sr);
  end;
  WriteLn(' end ', DosError);
  FindClose(sr);
end;

procedure show;
begin
  GetFAttr(f, attr);
  WriteLn('attr ', attr, ' error ', DosError);
end;

begin
  Assign(f, 'SHY.DAT');
  Rewrite(f, 1);
  Close(f);
  show;
  find(Archive);
  SetFAttr(f, Hidden);
  WriteLn('hidden: ', DosError);
  show;
  find(Archive);
  find(Archive + Hidden);
  SetFAttr(f, SysFile + ReadOnly + Archive);
  WriteLn('system: ', DosError);
  show;
  find(Archive + Hidden);
  find(Archive + SysFile);
  SetFAttr(f, Archive);
  WriteLn('plain: ', DosError);
  find(Archive);
  Erase(f);
  WriteLn('erase: ', IOResult);
end.
