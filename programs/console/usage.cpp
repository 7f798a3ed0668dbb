/*
 * Prints the console program's usage text: one synopsis line, then a paragraph for each option,
 * then an example command.
 */
#include "console_program.h"

void PrintUsage() {
  // Each piece carries the line breaks that lead it, and none ends with a break, so the pieces
  // print back to back with no separator. A new option goes in as one more piece that starts with
  // "\n\n".
  static const char* const kPieces[] = {
      "quarndc [paths] [-ao] [-fg] [-os] [-lp] [-dfs] [-dod] [-xsl] [size] [-xsh] [size] [-x] [epaths]",
      "\n\n paths - List of paths seperated by space to be defragmented.\n         eg - c:\\ d:\\home f:\\docs",
      "\n\n -ao   - Analyze only.",
      "\n\n -fg   - Fill gaps on the disk to avoid frequent fragmentation.",
      "\n\n -os   - Optimize system by placing frequently used files on faster disk area.",
      "\n\n -lp   - Low priority defrag which means no interference in your work.",
      "\n\n -dfs  - Do not move files physically to free some space on faster disk area.",
      "\n\n -dod  - Do not consolidate and place directories on faster disk area.",
      "\n\n -x    - Exclude files. Here epaths specifies expressions including wildcards \n         eg. ?, * or full paths seperated by spaces to be excluded. -x can only\n         come at the end of command.",
      "\n\n -xf   - Take list of expressions from standard exclude file.",
      "\n\n -xsl  - Exclude files greater than size(in MB) specified.",
      "\n\n -xsh  - Exclude files less than size(in MB) specified.",
      "\n\n -del  - Take list of expressions from standard delete file and delete matching files",
      "\n\n -s1   - Restart - Defrag - Shutdown. Use -s1c to run chkdsk or -s1fc for full chkdsk before defrag.",
      "\n\n -s2   - Restart - Defrag - Restart. Use -s2c to run chkdsk or -s2fc for full chkdsk before defrag.",
      "\n\n Eg    - quarndc c:\\ d:\\home f:\\docs e:\\ -fg -os -lp -x *.mp?",
  };
  // Each piece goes through "%s" rather than serving as the format itself, so any '%' in the text
  // prints as it stands.
  for (const char* piece : kPieces) printf_s("%s", piece);
}
