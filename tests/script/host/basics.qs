// qorscript --frames 3 --globals n,x,t,steps,picked,same,w,m
int n;
float x;
int t[5];
int steps;
int picked;
int same;
int w;
int m;
int fact(int k)
{
  if (k < 2) {
    return 1;
  }
  return k * fact(k - 1);
}
int pick(int v)
{
  int r;
  r = 0;
  switch (v) {
    case 1:
      r = 10;
      break;
    case 2:
      r = 20;
      break;
  }
  return r;
}
int OPEN()
{
  int i;
  float a;
  float b;
  n = fact(6);
  x = 0.25;
  for (i=0;i<5;i++) t[i] = i * i;
  steps = 0;
  for (i=0;i<30;i+=12) steps++;
  picked = pick(2) + pick(3);
  a = 1.2;
  b = 1.9;
  same = 0;
  // A fast float if compares a with b truncated: 1.2 against 1.
  if (a == b) {
    same = 1;
  }
  else {
    same = 2;
  }
  w = 0;
  while (w < 7) {
    w = w + 2;
  }
  m = 3;
  m *= 4 + 1;
}
int LOOP()
{
  n = n + 1;
  x = x * 2;
  t[4] += 1;
  m--;
}
int CLOSE()
{
}
