// qorscript --frames 3 --globals gi,gj,gk,gd
// Int globals stepped past the int range once a frame: a sum or a
// difference of two int leaves wraps (gi, gk, gd), and so does += of an
// int literal (gj). The same on every path.
int gi;
int gj;
int gk;
int gd;
int OPEN()
{
  gi = 2147483647;
  gj = 2147483647;
  gk = 1073741823;
  gd = -2147483647;
}
int LOOP()
{
  gi = gi + 1;
  gj += 1;
  gk = gk + gk;
  gd = gd - 1;
}
int CLOSE()
{
}
