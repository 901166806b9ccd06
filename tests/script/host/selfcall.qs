// qorscript --frames 0 --globals got,other,ra,rb,out,mark
// A function calling itself: its int parameters take the int value of the
// argument (3 from 1.5 * 3, where another caller passes 4); arguments that
// name its own parameters or locals are read before anything is bound, from
// the caller's saved frame, so a swap arrives swapped and a local structure
// changed through the parameter keeps the change.
int got;
int other;
int ra;
int rb;
vector out;
int mark;
float h;
int probe(int n, int d)
{
  if (d == 0) {
    probe(h*3, 1);
  }
  else {
    got = n;
  }
}
int take(int n)
{
  other = n;
}
int sw(int a, int b, int d)
{
  if (d == 0) {
    sw(b, a, 1);
  }
  else {
    ra = a;
    rb = b;
  }
}
int fill(vector v, int d)
{
  vector mine;
  if (d == 0) {
    mine.x = 5;
    fill(mine, 1);
    out.x = mine.x;
  }
  else {
    mine.x = 100;
    v.x = v.x + 1;
  }
}
int own(vector v, int d)
{
  if (d < 2) {
    own(v, d + 1);
  }
  else {
    v.y = 7;
  }
}
int OPEN()
{
  h = 1.5;
  probe(0, 0);
  take(h*3);
  sw(1, 2, 0);
  fill(out, 0);
  own(out, 0);
  mark = 1;
}
int LOOP()
{
}
int CLOSE()
{
}
