// qorscript --frames 1 --globals a,b,c,m,k,s,p,q,n
int a;
int b; // int c; is not declared here: c is below
int c;
int m;
int k;
char s[16];
int p;
int q;
int n;
void old()
{
  // old code; m = 9;
}
int OPEN()
{
  a = 1; // b = 2; c = 3;
  old();
  k = 1; // xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; k = 2;
  strcpy(s, "http://x"); // and "quotes" 'a' ( [ {
  p = 4; /* p = 5; */ q = 6;
  /* n = 7;
     n = 8; */ n = 9; // n = 10;
  # a line that starts with '#' is a comment to its end; n = 11;
	# also after a tab; k = 12;
}
int LOOP()
{
  // a comment holding a brace } and a bracket (
  c = c + 1; // c = 100;
}
int CLOSE()
{
}
