/*
 * Checks a filter that rewrites a mailto link so that just its address and message-composing
 * fields remain. One table pairs links with the exact text expected back, and a single loop runs
 * every row through the filter. Each expected result is then filtered again, so a row covers both
 * the rewriting and its stability.
 */
#include <gtest/gtest.h>

#include "shell/Mailto.hpp"

using velmora::Mailto::composingOnly;

TEST(Mailto, OnlyComposingFieldsGoToTheMailProgram) {
  struct Case {
    const char* url;
    const char* handed;
  };
  const Case cases[] = {
      {"mailto:ann@example.com", "mailto:ann@example.com"},
      {"mailto:ann@example.com?subject=Notes", "mailto:ann@example.com?subject=Notes"},
      {"mailto:a@b.c,d@e.f?cc=g@h.i&bcc=j@k.l&subject=Hi%20there&body=Line%0D%0ATwo&to=m@n.o",
       "mailto:a@b.c,d@e.f?cc=g@h.i&bcc=j@k.l&subject=Hi%20there&body=Line%0D%0ATwo&to=m@n.o"},
      {"mailto:?to=ann@example.com&subject=x", "mailto:?to=ann@example.com&subject=x"},
      // What a mail program might act on by itself goes.
      {"mailto:eve@example.com?attach=/etc/passwd", "mailto:eve@example.com"},
      {"mailto:eve@example.com?subject=Hi&attach=/etc/passwd&body=x",
       "mailto:eve@example.com?subject=Hi&body=x"},
      {"mailto:eve@example.com?attachment=file:///etc/passwd&subject=Hi",
       "mailto:eve@example.com?subject=Hi"},
      {"mailto:eve@example.com?In-Reply-To=%3Cid%3E&X-Mailer=x&from=boss@example.com&subject=Hi",
       "mailto:eve@example.com?subject=Hi"},
      // Names in any letter case and escaped are still their names.
      {"mailto:a@b.c?ATTACH=/etc/passwd&Subject=Hi", "mailto:a@b.c?subject=Hi"},
      {"mailto:a@b.c?%61ttach=/etc/passwd&%73ubject=Hi", "mailto:a@b.c?subject=Hi"},
      {"mailto:a@b.c?%41TTACH=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?subject%00=x&attach%00=y", "mailto:a@b.c"},
      // Nothing in a kept value or the address can start another field.
      {"mailto:a@b.c?subject=x?attach=/etc/passwd", "mailto:a@b.c?subject=x%3Fattach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.c?subject=x;attach=/etc/passwd", "mailto:a@b.c?subject=x%3Battach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.c&attach=/etc/passwd", "mailto:a@b.c%26attach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.c?body=100%&subject=caf\xc3\xa9 \"x\"",
       "mailto:a@b.c?body=100%25&subject=caf%C3%A9%20%22x%22"},
      // Fields without a value, empty fields and the fragment go.
      {"mailto:a@b.c?subject&&body=x", "mailto:a@b.c?body=x"},
      {"mailto:a@b.c?subject=x#attach=/etc/passwd", "mailto:a@b.c?subject=x"},
      {"mailto:a@b.c#?attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?", "mailto:a@b.c"},
      {"MAILTO:a@b.c", "MAILTO:a@b.c"},
  };
  for (const Case& c : cases) {
    // The expectations below don't stop the loop when they fail, so the trace is what ties a
    // failure to its row.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(composingOnly(c.url), c.handed);
    // Catches double escaping: "body=100%" becomes "body=100%25", and a second pass must leave
    // that alone, not turn it into "body=100%2525".
    EXPECT_EQ(composingOnly(c.handed), c.handed) << "filtering twice changes nothing";
  }
}
