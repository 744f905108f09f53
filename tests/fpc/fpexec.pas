{ Exec of the Dos unit: other programs of this runtime run with a command tail, their exit
  codes by DosExitCode (one ended by a runtime error); then a program that is not there. }
program fpexec;
uses Dos;
begin
  Exec('C:\FPHALT.EXE', 'halt 7');
  WriteLn('exec: DosError ', DosError, ', DosExitCode ', DosExitCode);
  Exec('C:\FPENV.EXE', 'one two');
  WriteLn('exec: DosError ', DosError, ', DosExitCode ', DosExitCode);
  Exec('C:\FPHALT.EXE', 'div 0');
  WriteLn('exec: DosError ', DosError, ', DosExitCode ', DosExitCode);
  Exec('C:\NONE.EXE', '');
  WriteLn('exec missing: DosError ', DosError);
  Halt(DosExitCode + 40);
end.
