// qorscript --frames 0
// C forms the language does not have, each refused once at its place with
// what to write instead; the lines after each are read as before.
string s;
char buf[8];
int g = 0x10;
double dd;
int a;
int b;
int c;
int k;
int n;
int x;
int done;
float f;
vector va;
vector vb;
int OPEN()
{
  long ll;
  s = "abc";
  buf = "hi";
  for (k = 0; k < 3; k = k + 1) {
    if (k == 1) continue;
  }
  do {
    a = a + 1;
  } while (a < 3);
  a = b = 3;
  x = c ? 5 : 6;
  if (!done) a = 1;
  x = 0xFF;
  x = (k += 2);
  for (int i = 0; i < 3; i++) a = a + i;
  x %= 3;
  f = sin(1.0, 2.0);
  f = sqrt();
  if (x = 3) a = 2;
  x = x & 1;
  sscanf(buf, "%d", &x);
  x = x << 2;
  x = ~x;
  x = 'AB';
  x = x ^ 1;
  x = x | 1;
  if ((va | vb) > 0.5) x = 1;
  f = 1.5f;
  f = f * 2.f;
  if (f < 1e-3F) x = 1;
  float lf = 0.25f;
  f = a2f + 1;
}
int LOOP()
{
}
int CLOSE()
{
}
