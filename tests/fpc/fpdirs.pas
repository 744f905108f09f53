{ Directories through the System unit: made, entered, named by GetDir, left, removed; a
  directory that is not empty refused. The Dos unit's DiskFree and DiskSize of the current
  drive and of one that is not there (-1). }
program fpdirs;
uses Dos;
{$I-}
var
  s: string;

{ IOResult is taken first: while an error is pending, Write does nothing. }
procedure step(const what: string);
var
  r: word;
begin
  r := IOResult;
  WriteLn(what, ': ', r);
end;

begin
  GetDir(0, s);
  WriteLn('start ', s);
  MkDir('NEWDIR');
  step('mkdir NEWDIR');
  ChDir('NEWDIR');
  step('chdir NEWDIR');
  GetDir(0, s);
  WriteLn('now ', s);
  MkDir('SUB');
  step('mkdir SUB');
  ChDir('SUB');
  GetDir(3, s);
  WriteLn('on C: ', s);
  ChDir('\');
  step('chdir \');
  RmDir('NEWDIR');
  step('rmdir NEWDIR, not empty');
  RmDir('NEWDIR\SUB');
  step('rmdir NEWDIR\SUB');
  RmDir('NEWDIR');
  step('rmdir NEWDIR');
  RmDir('OLD\INNER');
  step('rmdir OLD\INNER');
  GetDir(0, s);
  WriteLn('end ', s);
  WriteLn('free ', (DiskFree(0) > 0) and (DiskFree(0) <= DiskSize(0)), ', on Q: ', DiskFree(17));
end.
