// qorscript --frames 0 --budget 100000 --globals m,n,p,q,r,s,t,u,v
// An else belongs to the innermost if that has none, also after a
// braceless loop, on one line or over several: the values are those the
// same body gives compiled as C.
int i;
int j;
int k;
int m;
int n;
int p;
int q;
int r;
int s;
int t;
int u;
int v;
int w;
int OPEN()
{
  for (k = 0; k < 2; k++) {
    if (k == 1) for (i = 0; i < 3; i++) if (i == 1) m = m + 1; else n = n + 1;
    if (k == 1)
      for (i = 0; i < 3; i++)
        if (i == 1) p = p + 1;
        else q = q + 1;
    w = k;
    if (k == 1) while (w < 3) if (w == 1) { w = w + 1; r = r + 1; } else { w = w + 2; r = r + 10; }
    if (k) if (k == 2) s = s + 1; else s = s + 10;
    if (k) if (k == 2) s = s + 100; else { s = s + 1000; } else s = s + 10000;
    if (k) { if (k == 2) t = t + 1; } else t = t + 10;
    if (k) for (i = 0; i < 2; i++) t = t + 100; else t = t + 1000;
    j = 0;
    while (j < 3) if (j == 1) { j = j + 1; u = u + 1; } else { j = j + 1; u = u + 10; }
    if (k) for (i = 0; i < 3; i++) if (i) v = v + 1; else v = v + 10; else v = v + 100;
    if (k == 0)
      if (k == 1)
        v = v + 1000;
      else
        v = v + 10000;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
