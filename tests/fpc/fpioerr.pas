{ I/O errors with {$I-}: each failing call and the IOResult it leaves, which clears it. }
program fpioerr;
{$I-}
var
  f: file;
  t: text;
  nums: file of word;
  w: word;

{ IOResult is taken first: while an error is pending, Write does nothing. }
procedure step(const what: string);
var
  r: word;
begin
  r := IOResult;
  WriteLn(what, ': ', r);
end;

begin
  Assign(f, 'MISSING.DAT');
  Reset(f, 1);
  step('reset missing file');
  step('again');
  Assign(f, 'NODIR\A.DAT');
  Reset(f, 1);
  step('reset in missing directory');
  Rewrite(f, 1);
  step('rewrite in missing directory');
  ChDir('NODIR');
  step('chdir missing');
  MkDir('THERE');
  step('mkdir existing');
  RmDir('NODIR');
  step('rmdir missing');
  Assign(f, 'MISSING.DAT');
  Erase(f);
  step('erase missing');
  Assign(f, 'A.TXT');
  Rename(f, 'B.TXT');
  step('rename onto existing');
  Assign(t, 'A.TXT');
  Rewrite(t);
  Close(t);
  Reset(t);
  WriteLn(t, 'x');
  step('write to file open for reading');
  Close(t);
  Close(t);
  step('close a closed file');
  Assign(nums, 'A.TXT');
  Reset(nums);
  Read(nums, w);
  step('read past the end');
  Close(nums);
end.
