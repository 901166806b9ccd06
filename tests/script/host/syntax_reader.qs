// qorscript --frames 0
int n;
int t[4];
int t2;
float y = 2.5
int after;
/* a global */ int g = 2 3;
int OPEN()
{
  /* was 3 */ n = 2 3;
  /* was
     3 */ n = 4 5;
  /**/ int k
  n = t[1;
  n = t[1] + t2];
  if (n == t[1) n = 2;
  int j = t[2;
  int q = 3
  after = q;
}
int LOOP()
{
}
int CLOSE()
{
}
