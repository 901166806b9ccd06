// qorscript --globals g
// Names holding a keyword make their statement that keyword's; each is
// told once at the name, whatever the keyword (and the statements of a
// braceless body or a case label's line too). Names that only start with
// a keyword's letters are plain names: with the refused lines gone, this
// would set g to 21.
int g;
int OPEN()
{
  int iffy;
  int forty;
  int cases;
  int elsewhere;
  iffy = 1; forty = 2; cases = 3;
  myif = 3;
  quo_if = 3;
  whilex = 3;
  meanwhile = 2;
  elsewhere = 3;
  showcase = 1;
  myswitch = 1;
  xfor = 1;
  myreturn = 1;
  g = iffy + forty * cases;
  if (g > 0) elsewhere = 2;
  switch (g) {
    case 7: showcase = 2; break;
  }
  g = g * 3;
}
int LOOP()
{
}
int CLOSE()
{
}
