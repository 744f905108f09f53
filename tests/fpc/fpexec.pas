{ Exec of the Dos unit: another program of this runtime run with a command tail, its exit
  code by DosExitCode; then a program that is not there. }
program fpexec;
uses Dos;
begin
  Exec('C:\FPHALT.EXE', 'halt 7');
  WriteLn('exec: DosError ', DosError, ', DosExitCode ', DosExitCode);
  Exec('C:\FPENV.EXE', 'one two');
  WriteLn('exec: DosError ', DosError, ', DosExitCode ', DosExitCode);
  Exec('C:\NONE.EXE', '');
  WriteLn('exec missing: DosError ', DosError);
  Halt(DosExitCode + 40);
end.
