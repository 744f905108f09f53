{ The Crt unit's 50-row mode: TextMode(CO80 + Font8x8) and the window's size it then reports,
  a line at row 50, a key awaited there; TextMode(CO80) and 25 rows again. }
program fprows;
uses Crt;
begin
  TextMode(CO80 + Font8x8);
  WriteLn('cols ', Lo(WindMax) + 1, ' rows ', Hi(WindMax) + 1);
  GotoXY(1, 50);
  Write('row fifty');
  ReadKey;
  TextMode(CO80);
  WriteLn('cols ', Lo(WindMax) + 1, ' rows ', Hi(WindMax) + 1);
end.
