{ The Crt unit's screen: cleared, text placed with GotoXY in colours, WhereX and WhereY. }
program fpcrt;
uses Crt;
var
  x, y: integer;
begin
  TextBackground(Blue);
  ClrScr;
  TextColor(Yellow);
  GotoXY(10, 5);
  Write('yellow on blue');
  x := WhereX;
  y := WhereY;
  TextColor(LightRed);
  TextBackground(Black);
  GotoXY(1, 7);
  WriteLn('at ', x, ',', y);
  TextColor(LightGray);
  Write('done');
end.
