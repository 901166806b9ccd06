// qorscript --frames 0 --globals sd_a,sd_b,sd_c,sd_d,sd_e
// A define's value that starts with a sign stays apart from a sign before
// the name, as C's tokens do (cc checks every value): -NEG is - -3, 3.
#define NEG -3
#define NEGF -2.5e-1 * 2
#define POS +4
int sd_a;
int sd_b;
float sd_c;
int sd_d;
int sd_e;
int OPEN()
{
  sd_a = -NEG;
  sd_b = 5 -NEG + 1;
  sd_c = 1 - NEGF;
  sd_d = 2 * NEG;
  sd_e = 7 - POS + NEG;
}
int LOOP()
{
}
int CLOSE()
{
}
