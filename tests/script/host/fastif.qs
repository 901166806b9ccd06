// qorscript --budget 100000 --globals r1,r2,r3,w1,w2,w3
// A fast float if and a fast float while on the same comparison agree:
// == and != compare a with b truncated.
float a;
float b;
int r1;
int r2;
int r3;
int w1;
int w2;
int w3;
int OPEN()
{
  a = 2.0;
  b = 2.7;
  if (a == b) {
    r1 = 1;
  }
  w1 = 0;
  while (a == b) {
    w1 = w1 + 1;
    b = 9.5;
  }
  a = 1.2;
  b = 1.9;
  if (a != b) {
    r2 = 1;
  }
  w2 = 0;
  while (a != b) {
    w2 = w2 + 1;
    a = 1.0;
  }
  a = -0.5;
  b = -0.9;
  if (a == b) {
    r3 = 1;
  }
  w3 = 0;
  while (a == b) {
    w3 = w3 + 1;
    a = 4.0;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
