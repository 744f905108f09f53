{ The program's arguments and environment: ParamCount, ParamStr (0 is the program's own
  path), GetEnv of a variable that is set and of one that is not; the DOS version. }
program fpenv;
uses Dos;
var
  i: integer;
begin
  WriteLn('ParamCount ', ParamCount);
  for i := 0 to ParamCount do
    WriteLn(i, ' [', ParamStr(i), ']');
  WriteLn('CMPVAR [', GetEnv('CMPVAR'), ']');
  WriteLn('NOSUCH [', GetEnv('NOSUCH'), ']');
  WriteLn('DOS ', Lo(DosVersion), '.', Hi(DosVersion));
end.
