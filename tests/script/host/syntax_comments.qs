// qorscript --frames 0 --globals m,n,k
// A '#' after code starts no comment: each is refused at its '#'. A
// column names the text where it stands, never a word in a comment.
float x;
int m;
int n;
int k;
int a; # int b;
int OPEN()
{
  m = 1; # n = 2; k = 3;
  if (m) n = 1; # else k = 2;
  x = /* nosuch */ nosuch + 1.0;
}
int LOOP()
{
}
int CLOSE()
{
}
