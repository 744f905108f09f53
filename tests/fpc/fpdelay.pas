{ Delay of the Crt unit (calibrated on the BIOS tick at its start) for the milliseconds of
  the first argument, and the ticks of 0040:006Ch that passed meanwhile, shown and as the
  exit code; then Sound and NoSound: the tone of the second argument in Hz for as long. }
program fpdelay;
uses Crt;
var
  ms, hz, err: integer;
  start, ticks: longint;
begin
  Val(ParamStr(1), ms, err);
  Val(ParamStr(2), hz, err);
  start := MemL[$40:$6C];
  Delay(ms);
  ticks := MemL[$40:$6C] - start;
  WriteLn('ticks ', ticks);
  if hz > 0 then
  begin
    Sound(hz);
    Delay(ms);
    NoSound;
  end;
  Halt(ticks);
end.
