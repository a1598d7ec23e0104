/* The side-by-side peer of bench/compare.sh: reads a job.json as Tabulon reads its job and writes
 * the same sheet through libxlsxwriter, parsing with cJSON: the title (merged over the columns),
 * the header row, one row per Data element, the footer, with the same texts and numbers, column
 * widths, fonts, alignments, number formats and row heights. A measuring stick only: it is built
 * by the bench script into the build folder and is no part of Tabulon.
 *
 * usage: peer_writer JOB_JSON OUTPUT_XLSX default|constant_memory
 */
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

/* Bounds the columns array and the width loop; a Field array longer than this stops the run before
   any header cell is written. */
#define MAX_COLUMNS 256
/* Capacity of the format cache; format_for stops the run when one more distinct look is asked for
   once all 64 slots are filled. */
#define MAX_FORMATS 64
/* Tabulon measures widths in pixels; the digit width of its standard font (Arial 10) is 7. */
#define DIGIT_WIDTH_PX 7.0
/* Every row without its own height uses this, which is why only the banner rows call
   worksheet_set_row. */
#define DATA_ROW_HEIGHT_PT 12.75

/* KIND_NONE stands for a missing or unknown type name; such a field gets a header cell but no data
   column. */
enum cell_kind { KIND_STRING, KIND_INTEGER, KIND_FLOAT, KIND_NONE };

/* Compared whole with memcmp, so each key is zeroed before it is filled: padding and the bytes
   after the font name's terminator then match too. Font names longer than 127 characters are cut. */
struct format_key {
  char font_name[128];
  int font_size;
  int decimals; /* -2: text cell, -1: general number, 0..: fixed decimals */
  int bold;
  int align;
};

/* Only the first count entries are filled; keys[i] describes formats[i]. */
struct format_cache {
  lxw_workbook* workbook;
  struct format_key keys[MAX_FORMATS];
  lxw_format* formats[MAX_FORMATS];
  int count;
};

/* name points into the parsed job, so the job may be deleted only after the data rows are written. */
struct column {
  enum cell_kind kind;
  const char* name;
  lxw_format* format;
};

static void fail(const char* what) {
  fprintf(stderr, "peer_writer: %s\n", what);
  exit(1);
}

/* Appends a terminating zero after the bytes so cJSON_Parse can read the text as a C string; the
   caller frees it. */
static char* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) fail("cannot open the job file");
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  if (!text || fread(text, 1, (size_t)size, f) != (size_t)size) fail("cannot read the job file");
  text[size] = '\0';
  fclose(f);
  return text;
}

/* A value as text, as Tabulon takes every member: strings as they are, numbers printed. */
static const char* item_text(const cJSON* item, const char* fallback, char* buffer, size_t size) {
  if (cJSON_IsString(item)) return item->valuestring;
  if (cJSON_IsNumber(item)) {
    snprintf(buffer, size, "%.15g", item->valuedouble);
    return buffer;
  }
  return fallback;
}

static const char* member_text(const cJSON* object, const char* name, const char* fallback,
                               char* buffer, size_t size) {
  return item_text(cJSON_GetObjectItemCaseSensitive(object, name), fallback, buffer, size);
}

/* Numbers go through their printed text, so 12.7 gives 12 and a string "abc" gives 0; a missing or
   non-text member gives fallback. */
static int member_int(const cJSON* object, const char* name, int fallback) {
  char buffer[64];
  const char* text = member_text(object, name, NULL, buffer, sizeof buffer);
  return text ? atoi(text) : fallback;
}

/* A missing member, or one that is neither number nor string, counts as 0; a string such as "3.5"
   is read with strtod. */
static double member_number(const cJSON* item) {
  if (cJSON_IsNumber(item)) return item->valuedouble;
  if (cJSON_IsString(item)) return strtod(item->valuestring, NULL);
  return 0;
}

/* Matches are exact and case-sensitive; NULL and any other name give KIND_NONE. */
static enum cell_kind kind_of(const char* type) {
  if (!type) return KIND_NONE;
  if (strcmp(type, "string") == 0) return KIND_STRING;
  if (strcmp(type, "integer") == 0) return KIND_INTEGER;
  if (strcmp(type, "float") == 0) return KIND_FLOAT;
  return KIND_NONE;
}

/* Negative decimals leave the format general. For 2 the code becomes "0.00;\-0.00", for 0 "0;\-0";
   the clamp at 127 keeps "0.", the zeros and the terminator inside the 130 bytes of digits. */
static void set_number_format(lxw_format* format, int decimals) {
  if (decimals < 0) return;
  char digits[130] = "0";
  if (decimals > 0) {
    if (decimals > 127) decimals = 127;
    digits[1] = '.';
    memset(digits + 2, '0', (size_t)decimals);
    digits[2 + decimals] = '\0';
  }
  char code[300];
  snprintf(code, sizeof code, "%s;\\-%s", digits, digits);
  format_set_num_format(format, code);
}

/* One format per distinct look, as a careful C writer keeps them. */
static lxw_format* format_for(struct format_cache* cache, const char* font_name, int font_size,
                              int decimals, int bold, int align) {
  struct format_key key;
  memset(&key, 0, sizeof key);
  snprintf(key.font_name, sizeof key.font_name, "%s", font_name);
  key.font_size = font_size;
  key.decimals = decimals;
  key.bold = bold;
  key.align = align;
  /* Linear search; the first equal key wins, so equal looks share one lxw_format. */
  for (int i = 0; i < cache->count; ++i)
    if (memcmp(&cache->keys[i], &key, sizeof key) == 0) return cache->formats[i];
  if (cache->count == MAX_FORMATS) fail("too many formats");
  lxw_format* format = workbook_add_format(cache->workbook);
  format_set_font_name(format, font_name);
  format_set_font_size(format, font_size);
  if (bold) format_set_bold(format);
  /* Horizontal alignment is set only when asked for; every format is top-aligned vertically. */
  if (align != LXW_ALIGN_NONE) format_set_align(format, (uint8_t)align);
  format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
  set_number_format(format, decimals);
  cache->keys[cache->count] = key;
  cache->formats[cache->count] = format;
  return cache->formats[cache->count++];
}

/* Only the low byte counts: 1 gives right, 2 centre, anything else left (0x102 gives centre). */
static int title_align(int code) {
  switch (code & 0xFF) {
    case 1:
      return LXW_ALIGN_RIGHT;
    case 2:
      return LXW_ALIGN_CENTER;
    default:
      return LXW_ALIGN_LEFT;
  }
}

/* Writes the title or footer row (prefix "Title" or "Footer") at row; gives 1 when written. */
static int write_banner(lxw_worksheet* sheet, struct format_cache* cache, const cJSON* job,
                        const char* prefix, lxw_row_t row, int span, double* first_width) {
  char member[64], buffer[64];
  snprintf(member, sizeof member, "%sName", prefix);
  const char* name = member_text(job, member, "", buffer, sizeof buffer);
  /* An empty or absent name writes nothing and leaves the caller's row counter where it is. */
  if (name[0] == '\0') return 0;
  char type_buffer[64], width_buffer[64], font_buffer[64];
  snprintf(member, sizeof member, "%sType", prefix);
  enum cell_kind kind = kind_of(member_text(job, member, "", type_buffer, sizeof type_buffer));
  snprintf(member, sizeof member, "%sWidth", prefix);
  const char* width = member_text(job, member, "", width_buffer, sizeof width_buffer);
  snprintf(member, sizeof member, "%sFontSize", prefix);
  int font_size = member_int(job, member, 10);
  snprintf(member, sizeof member, "%sFontName", prefix);
  const char* font_name = member_text(job, member, "Arial", font_buffer, sizeof font_buffer);
  snprintf(member, sizeof member, "%sAlignment", prefix);
  int align = title_align(member_int(job, member, 0));

  /* Tabulon's row height for the font: 14 points give 18. */
  worksheet_set_row(sheet, row, font_size * 18.0 / 14.0, NULL);
  /* The height is set before this check, so a banner with an unknown type still takes its row and
     its height (10 points give about 12.86) but gets no cell. */
  if (kind == KIND_NONE) return 1;
  /* For a float banner the Width member serves as the decimal count, narrowed to signed char; a
     negative result leaves the number general. */
  int decimals = kind == KIND_STRING ? -2 : kind == KIND_INTEGER ? 0 : (signed char)atoi(width);
  lxw_format* format = format_for(cache, font_name, font_size, decimals, 1, align);
  /* A Field member that is not an array arrives as span 0 and is raised to a single column here. */
  if (span < 1) span = 1;
  /* Only a text banner sets the first column's width, from its Width member; title and footer
     write the same slot, so the footer's value wins. */
  if (kind == KIND_STRING) {
    *first_width = atoi(width);
    if (span > 1)
      worksheet_merge_range(sheet, row, 0, row, (lxw_col_t)(span - 1), name, format);
    else
      worksheet_write_string(sheet, row, 0, name, format);
  } else {
    /* Integer banners go through atoi, so "12.9" gives 12. */
    double value = kind == KIND_INTEGER ? (double)atoi(name) : strtod(name, NULL);
    /* The range is merged with an empty text first, then the number is written into its top-left
       cell. */
    if (span > 1) worksheet_merge_range(sheet, row, 0, row, (lxw_col_t)(span - 1), "", format);
    worksheet_write_number(sheet, row, 0, value, format);
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: peer_writer JOB_JSON OUTPUT_XLSX default|constant_memory");
  lxw_workbook_options options;
  memset(&options, 0, sizeof options);
  /* Any third argument other than "constant_memory" means the default mode. */
  options.constant_memory = strcmp(argv[3], "constant_memory") == 0 ? LXW_TRUE : LXW_FALSE;

  char* text = read_file(argv[1]);
  /* cJSON's tree holds its own copies of the strings, so the text is freed at once; a parse
     failure gives NULL, which the object check rejects. */
  cJSON* job = cJSON_Parse(text);
  free(text);
  if (!cJSON_IsObject(job)) fail("the job is not a JSON object");

  lxw_workbook* workbook = workbook_new_opt(argv[2], &options);
  if (!workbook) fail("cannot create the workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
  worksheet_set_default_row(sheet, DATA_ROW_HEIGHT_PT, LXW_FALSE);
  struct format_cache cache = {.workbook = workbook};

  const cJSON* fields = cJSON_GetObjectItemCaseSensitive(job, "Field");
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(job, "Data");
  int field_count = cJSON_IsArray(fields) ? cJSON_GetArraySize(fields) : 0;
  if (field_count > MAX_COLUMNS) fail("too many columns");
  int span = fields ? field_count : 1;

  /* Widths in pixels, the last one set in a column wins, as in Tabulon's layout. */
  double widths[MAX_COLUMNS + 1];
  /* -1 marks a column whose width is never set; such columns keep the sheet default. */
  for (int c = 0; c <= MAX_COLUMNS; ++c)
    widths[c] = -1;
  lxw_row_t row = 0;
  /* The title takes row 0 only when it is written, so otherwise the header starts at row 0. */
  row += (lxw_row_t)write_banner(sheet, &cache, job, "Title", row, span, &widths[0]);

  struct column columns[MAX_COLUMNS];
  int data_columns = 0;
  /* Header cells use every field's position c, data columns only the typed fields, so an untyped
     field shifts the later data columns one to the left. */
  if (field_count > 0) {
    int c = 0;
    const cJSON* field;
    cJSON_ArrayForEach(field, fields) {
      char font_buffer[64], type_buffer[64], value_buffer[64];
      const char* font_name =
          member_text(field, "FontName", "Arial", font_buffer, sizeof font_buffer);
      int font_size = member_int(field, "FontSize", 10);
      int width = member_int(field, "width", 0);
      enum cell_kind kind =
          kind_of(member_text(field, "type", NULL, type_buffer, sizeof type_buffer));
      lxw_format* text_format = format_for(&cache, font_name, font_size, -2, 0, LXW_ALIGN_NONE);
      worksheet_write_string(sheet, row, (lxw_col_t)c,
                             member_text(field, "value", "", value_buffer, sizeof value_buffer),
                             text_format);
      widths[c] = width;
      ++c;
      if (kind == KIND_NONE) continue; /* no data cell: the following cells move one column left */
      int decimals = kind == KIND_STRING    ? -2
                     : kind == KIND_INTEGER ? 0
                                            : (signed char)member_int(field, "aDecimalPlaces", 0);
      const cJSON* name = cJSON_GetObjectItemCaseSensitive(field, "name");
      if (!cJSON_IsString(name)) fail("a column without a name");
      columns[data_columns].kind = kind;
      columns[data_columns].name = name->valuestring;
      columns[data_columns].format =
          format_for(&cache, font_name, font_size, decimals, 0,
                     kind == KIND_STRING ? LXW_ALIGN_NONE : LXW_ALIGN_RIGHT);
      /* The last width set wins: an untyped field of width 50 followed by a string field of width
         80 sets widths[0] to 50, then to 80 once Data has elements. */
      if (cJSON_GetArraySize(data) > 0) widths[data_columns] = width;
      ++data_columns;
    }
    /* The header uses up a row only when there are fields. */
    ++row;
  }

  const cJSON* element;
  cJSON_ArrayForEach(element, data) {
    for (int c = 0; c < data_columns; ++c) {
      /* An element without the member gets an empty text or 0. */
      const cJSON* value = cJSON_GetObjectItemCaseSensitive(element, columns[c].name);
      if (columns[c].kind == KIND_STRING) {
        char buffer[64];
        const char* s = item_text(value, "", buffer, sizeof buffer);
        worksheet_write_string(sheet, row, (lxw_col_t)c, s, columns[c].format);
      } else {
        double number = member_number(value);
        /* The cast cuts toward zero: 3.9 gives 3, -3.9 gives -3. */
        if (columns[c].kind == KIND_INTEGER) number = (double)(long)number;
        worksheet_write_number(sheet, row, (lxw_col_t)c, number, columns[c].format);
      }
    }
    ++row;
  }
  /* The footer's return value is ignored because no row follows it. */
  write_banner(sheet, &cache, job, "Footer", row, span, &widths[0]);

  for (int c = 0; c < MAX_COLUMNS; ++c) {
    if (widths[c] < 0) continue;
    /* Pixels become character widths: 80 px gives about 11.43; results above 255 are capped. */
    double chars = widths[c] / DIGIT_WIDTH_PX;
    worksheet_set_column(sheet, (lxw_col_t)c, (lxw_col_t)c, chars > 255 ? 255 : chars, NULL);
  }
  /* The parsed job is no longer needed: the cells hold their own copies. */
  cJSON_Delete(job);

  /* The file is written on close; a failure prints the library's message and exits with 1. */
  lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) fail(lxw_strerror(error));
  return 0;
}
