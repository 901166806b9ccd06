// qorscript --frames 0
int n;
/* a global */ int g = 2 3;
int OPEN()
{
  /* was 3 */ n = 2 3;
  /* was
     3 */ n = 4 5;
  /**/ int k
}
int LOOP()
{
}
int CLOSE()
{
}
