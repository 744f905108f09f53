{ How a program of this runtime ends, by its first argument: halt N (Halt(N)), div (an
  integer division by zero), fdiv (a real one, through the coprocessor), run N (RunError(N)).
  The runtime's error handler prints its line and ends with the error number. }
program fphalt;
var
  code, err: integer;
  a, b: integer;
  x, y: real;
begin
  Val(ParamStr(2), code, err);
  WriteLn('start ', ParamStr(1));
  if ParamStr(1) = 'halt' then
    Halt(code);
  if ParamStr(1) = 'div' then
  begin
    a := 10;
    b := code;
    WriteLn(a div b);
  end;
  if ParamStr(1) = 'fdiv' then
  begin
    x := 1.0;
    y := code;
    WriteLn(x / y);
  end;
  if ParamStr(1) = 'run' then
    RunError(code);
  WriteLn('end');
end.
