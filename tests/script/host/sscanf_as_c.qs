// qorscript --frames 0 --globals a,b,c,t,u,f,x,y,z,p,w,r,na,nb,nc,nd
// sscanf reads as C: blanks skipped before %d, %f and %s ("  7" gives 7),
// a sign, C's number forms (an exponent, 0x under %x and %i), a width; a
// conversion that finds nothing ends the scan and leaves the variables
// after it. A byte of the format that is no conversion steps over one byte
// of the text without comparing them (the language's rule): "%d,%d" reads
// "3;4". The answer is C's: the variables set, -1 when the text ends
// before any is.
char s[32];
char t[16];
char u[16];
int a;
int b;
int c;
float f;
int x;
int y;
int z;
int w;
int p;
int r;
int na;
int nb;
int nc;
int nd;
int OPEN()
{
  strcpy(s, "  7");
  na = sscanf(s, "%d", a);
  strcpy(s, "\t-12   word");
  sscanf(s, "%d %s", b, t);
  strcpy(s, " +3.5e1 0x1F");
  sscanf(s, "%f %x", f, c);
  strcpy(s, "12345 tail");
  sscanf(s, "%3d%s", x, u);
  strcpy(s, "3;4");
  sscanf(s, "%d,%d", y, z);
  w = 99;
  r = 98;
  strcpy(s, "5 x 6");
  nb = sscanf(s, "%d %d %d", p, w, r);
  strcpy(s, "   ");
  nc = sscanf(s, "%d", r);
  nd = sprintf(s, "%5.1f|", f);
}
int LOOP()
{
}
int CLOSE()
{
}
