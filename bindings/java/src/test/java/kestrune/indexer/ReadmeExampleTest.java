package kestrune.indexer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.io.StringWriter;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.SimpleJavaFileObject;
import javax.tools.ToolProvider;
import org.junit.Test;

/** The Java examples of README.md compile, as written, against the jar. */
public class ReadmeExampleTest {
  @Test
  public void readmeJavaExamplesCompile() throws Exception {
    Path readme = Paths.get(System.getProperty("kestrune.readme", "README.md"));
    String text = new String(Files.readAllBytes(readme), StandardCharsets.UTF_8);
    Matcher m = Pattern.compile("```java\n(.*?)```", Pattern.DOTALL).matcher(text);
    int blocks = 0;
    while (m.find()) {
      compile(m.group(1));
      blocks++;
    }
    assertTrue("README.md has no java block", blocks > 0);
  }

  private static void compile(String source) throws Exception {
    Matcher cls = Pattern.compile("(?m)^public (?:final )?class (\\w+)").matcher(source);
    assertTrue("an example declares no public class:\n" + source, cls.find());

    JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
    Path out = Files.createTempDirectory("readme-example");
    JavaFileObject unit = new SimpleJavaFileObject(
        URI.create("string:///" + cls.group(1) + ".java"), JavaFileObject.Kind.SOURCE) {
      @Override
      public CharSequence getCharContent(boolean ignoreEncodingErrors) {
        return source;
      }
    };
    List<String> options = Arrays.asList("-Xlint:all", "-Werror", "-d", out.toString(),
        "-cp", System.getProperty("kestrune.classpath", System.getProperty("java.class.path")));
    StringWriter diag = new StringWriter();
    boolean ok = javac.getTask(diag, null, null, options, null, Collections.singletonList(unit)).call();
    assertTrue(diag.toString(), ok);
    assertTrue(new File(out.toFile(), cls.group(1) + ".class").exists());
    assertEquals("", diag.toString());
  }
}
