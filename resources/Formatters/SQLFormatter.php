<?php
// Formats SQL for the editor's "Format query" command: reads the SQL on standard input
// and writes the formatted SQL, and nothing else, on standard output. The SQL never
// travels on the command line, where other users could read it and where long texts
// do not fit. Failures go to standard error with a non-zero exit status.

require_once 'Doctrine/SqlFormatter/autoload.php';

use Doctrine\SqlFormatter\NullHighlighter;
use Doctrine\SqlFormatter\SqlFormatter;

$sql = stream_get_contents(STDIN);
if ($sql === false) {
    fwrite(STDERR, "The SQL could not be read from standard input.\n");
    exit(1);
}

// Without a highlighter of its own choosing the formatter would colour its output
// with terminal escapes.
echo (new SqlFormatter(new NullHighlighter()))->format($sql);
exit(0);
