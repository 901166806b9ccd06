// qorscript --frames 0 --globals before,after,part,twice
// A #define and an #include inside a function body, as C reads them: the
// define holds from its next line on (the variable M is read before it),
// the included lines are read in the #include line's place, with the
// define made in them.
int M;
int before;
int after;
int part;
int twice;
int OPEN()
{
  M = 3;
  before = M;
#define M 7
  after = M;
  part = 1;
  #include "directives_in_body.inc"
  twice = twice + 1;
}
int LOOP()
{
}
int CLOSE()
{
}
