// qorscript --frames 0
int ()
{
(
)(