/*
** A forward-only reader of character-separated text files, one line at a time.
**
** Usage:
**
**    csvfile_reader *r = csvfile_reader_open("/path/file.csv", ";\"");
**    while( csvfile_reader_read_line(r)==CSVFILE_READER_OK ){
**      for(i=0; i<csvfile_reader_field_count(r); i++){
**        use(csvfile_reader_field(r, i), csvfile_reader_field_length(r, i));
**      }
**    }
**    csvfile_reader_close(r);
**
** The first character of the separators text is the field separator (default
** ';'), the second the quote character (default '"').  A line ends at a line
** feed, a carriage return, or a carriage return followed by a line feed, but
** only outside quotes: each quote character toggles the inside-quotes state,
** and separators and line ends inside quotes belong to the field.  Fields are
** handed out raw (quotes included) and NUL-terminated; lines have no length
** limit.  The last line of a file needs no line end.
**
** Only regular files are opened, so that a FIFO or a device named by a path
** can never block or consume the reader.  A reader reads the file by offset
** and never moves the file position, so several readers made with
** csvfile_reader_duplicate() walk the same open file independently.
*/
#ifndef CSVFILE_READER_H
#define CSVFILE_READER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct csvfile_reader csvfile_reader;

/* Results of csvfile_reader_read_line() */
#define CSVFILE_READER_OK      0   /* a line was read */
#define CSVFILE_READER_END   (-1)  /* no further line */
#define CSVFILE_READER_ERROR (-2)  /* the file could not be read; see below */

/* Reasons of the last CSVFILE_READER_ERROR, from csvfile_reader_error() */
#define CSVFILE_READER_ERR_NONE         0
#define CSVFILE_READER_ERR_IO           1  /* the system refused a read */
#define CSVFILE_READER_ERR_UNTERMINATED 2  /* the file ends inside quotes */
#define CSVFILE_READER_ERR_NOMEM        3  /* no memory for the line */

/* A reader at the start of the file, or NULL when the path does not name a
** regular file that can be opened for reading. */
csvfile_reader *csvfile_reader_open(const char *path, const char *separators);

/* A second reader over the same open file with the same separators, at the
** start of the file; NULL when out of memory or file descriptors. */
csvfile_reader *csvfile_reader_duplicate(const csvfile_reader *other);

/* Closes the file and frees the reader.  A NULL reader is ignored. */
void csvfile_reader_close(csvfile_reader *r);

/* Non-zero once no further line can be read (after the end or an error). */
int csvfile_reader_at_end(const csvfile_reader *r);

/* Back to the start of the file; clears the end flag and the error. */
void csvfile_reader_rewind(csvfile_reader *r);

/* To a byte offset from the start of the file; clears the end flag and the
** error. */
void csvfile_reader_seek(csvfile_reader *r, int64_t offset);

/* The byte offset of the first byte not yet read. */
int64_t csvfile_reader_tell(const csvfile_reader *r);

/* Reads and splits the next line.  CSVFILE_READER_OK, CSVFILE_READER_END, or
** CSVFILE_READER_ERROR; the end flag is set by the latter two. */
int csvfile_reader_read_line(csvfile_reader *r);

/* The reason of the last error, CSVFILE_READER_ERR_NONE when there was none. */
int csvfile_reader_error(const csvfile_reader *r);

/* Number of fields of the current line; -1 when the end flag is set. */
int csvfile_reader_field_count(const csvfile_reader *r);

/* Field i of the current line, NUL-terminated; NULL when i is negative, not
** below the field count, or the end flag is set. */
const char *csvfile_reader_field(const csvfile_reader *r, int i);

/* Length in bytes of field i (a field may hold NUL bytes); 0 where
** csvfile_reader_field() gives NULL. */
size_t csvfile_reader_field_length(const csvfile_reader *r, int i);

/* The length of the text before the first separator or line end (carriage
** return or line feed) outside quotes, n when there is none.  *in_quotes
** carries the inside-quotes state in and out, so that a text can be scanned
** piece by piece. */
size_t csvfile_reader_find_separator(const char *text, size_t n, char separator,
                                     char quote, int *in_quotes);

#ifdef __cplusplus
}
#endif

#endif /* CSVFILE_READER_H */
