// Three mistakes: a name an outer scope already uses (renamed, with a
// warning), a character brelt has no use for (reported and dropped), and a
// condition with parentheses inside it (a condition ends at its first ')').
int count;

void main()
{
    int count;
    count = 7 % 2;
    if ((count == 0) && count) count++;
}
