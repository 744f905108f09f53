{ The heap: blocks of 8000 bytes taken while MaxAvail allows, each filled and checked, all
  given back; MaxAvail must come back to where it was. Exit code: the blocks taken. }
program fpheap;
const
  size = 8000;
var
  blocks: array[1..64] of pointer;
  count, i, j: integer;
  before: longint;
  bad: boolean;
begin
  before := MaxAvail;
  count := 0;
  while (MaxAvail >= size) and (count < 64) do
  begin
    Inc(count);
    GetMem(blocks[count], size);
    FillChar(blocks[count]^, size, count);
  end;
  bad := false;
  for i := 1 to count do
    for j := 0 to size - 1 do
      if PByte(blocks[i])[j] <> i then
        bad := true;
  WriteLn('blocks ', count, ', overlapping ', bad);
  for i := count downto 1 do
    FreeMem(blocks[i], size);
  WriteLn('MaxAvail back: ', MaxAvail = before);
  Halt(count);
end.
