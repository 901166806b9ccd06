// qorscript --frames 0 --globals n,NN,OPENED,N_2,y,flag,b,half,named,speed
// A define replaces whole names only, as C does: N leaves NN, OPEN,
// OPENED and N_2 alone. Comments on a define line are no part of its
// value, a block comment over two lines included. The value is the rest
// of the line when it holds a digit or a '.', else 1: FLAG and B give 1,
// NAME (a text without a digit) gives 1 too; SPEED keeps its text.
#define N 4
#define Y 4 /* four */
#define X 3 // three
#define HALF 0.5 /* a comment
   over two lines */
#define FLAG
#define B A
#define NAME "abc"
#define SPEED (2.0 * TIME_DT)
int n;
int NN;
int OPENED;
int N_2;
int y;
int flag;
int b;
float half;
int named;
float speed;
int OPEN()
{
  n = N;
  NN = N + 10;
  OPENED = NN + 1;
  N_2 = N * 2;
  y = Y + X;
  flag = FLAG;
  b = B;
  half = HALF;
  named = NAME;
  speed = SPEED;
}
int LOOP()
{
}
int CLOSE()
{
}
