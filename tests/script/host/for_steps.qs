// qorscript --frames 0 --globals a,b,c,d,e,f,g,h,i,x,r,n,y
// A for loop steps by what its step clause says; its variable ends where
// its test failed. Numbers with one point read as written.
int a;
int b;
int c;
int d;
int e;
int f;
int g;
int h;
int i;
int k;
float x;
int r;
int n;
float y;
int OPEN()
{
  k = 12;
  for (i = 0; i < 100; i += 12) a++;
  for (i = 0; i < 100; i = i + 12) b++;
  for (i = 0; i < 100; i += k) c++;
  for (i = 100; i > 0; i -= 3) d++;
  for (i = 1; i < 1000; i *= 3) e++;
  for (i = 0; i < 10;) { f++; i += 4; }
  for (i = 0; i <= 100; i += k) g++;
  for (i = 0; i < 5; i++) h++;
  for (x = 0; x < 1; x += 0.25) r++;
  n = 12.5;
  y = 1.25 + 1.0 + sqrt(4.0);
}
int LOOP()
{
}
int CLOSE()
{
}
