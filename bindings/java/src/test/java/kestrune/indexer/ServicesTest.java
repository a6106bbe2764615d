package kestrune.indexer;

import static org.junit.Assert.assertEquals;

import java.util.ArrayList;
import java.util.EnumSet;
import java.util.List;
import java.util.function.Function;
import org.junit.Test;

/** The calls by service follow the library's registry: what a service lacks is refused, nothing sent. */
public class ServicesTest {
  @Test
  public void eachServiceCanDoWhatItsRowSays() {
    EnumSet<Capability> arr = EnumSet.of(Capability.TEST, Capability.LOOKUP, Capability.LIBRARY,
        Capability.RELEASES, Capability.ADD, Capability.GRAB, Capability.QUEUE, Capability.COMMANDS,
        Capability.CALENDAR, Capability.HISTORY, Capability.WANTED, Capability.HEALTH, Capability.DISK_SPACE,
        Capability.QUEUE_REMOVE);
    assertEquals(EnumSet.of(Capability.TEST, Capability.SEARCH), Service.JACKETT.caps());
    EnumSet<Capability> sonarr = EnumSet.copyOf(arr);
    sonarr.add(Capability.SEASON_SEARCH);
    assertEquals(sonarr, Service.SONARR.caps());
    assertEquals(arr, Service.RADARR.caps());
    assertEquals(EnumSet.of(Capability.TEST, Capability.SEARCH, Capability.GRAB, Capability.HEALTH),
        Service.PROWLARR.caps());
  }

  @Test
  public void whatAServiceLacksIsRefusedAndNothingSent() {
    List<String> sent = new ArrayList<>();
    IndexerClient c = new IndexerClient(HostTransportTest.of((m, url, body, ms) -> {
      sent.add(m + " " + url);
      return new Transport.Response(200, "[]");
    }));
    for (Service s : Service.values()) c.configure(s, s.name().toLowerCase() + ".invalid", 0, false, "k");
    c.armLibraryWrites(true);
    // A release of a real result set, so that a grab's refusal is the service's.
    Release row = c.parseArrReleases("[{\"guid\":\"g\",\"title\":\"t\",\"indexerId\":1}]").releases().get(0);
    Object[][] calls = {
        {Capability.TEST, (Function<Service, Result>) s -> c.test(s), "connection test"},
        {Capability.SEARCH, (Function<Service, Result>) s -> c.search(s, SearchKind.MOVIE, "tt1", "T", "q"),
            "indexer search"},
        {Capability.LOOKUP, (Function<Service, Result>) s -> c.lookup(s, "tt1", "T"), "lookup"},
        {Capability.LIBRARY, (Function<Service, Result>) s -> c.libraryFind(s, 5), "library"},
        {Capability.RELEASES, (Function<Service, Result>) s -> c.releases(s, 5, 1, 1), "release search"},
        {Capability.ADD, (Function<Service, Result>) s -> c.add(s, 5, "/tv", 1), "library add"},
        {Capability.ADD, (Function<Service, Result>) s -> c.searchOrAdd(s, "tt1", "T", 1, 1, "HD"), "library add"},
        {Capability.GRAB, (Function<Service, Result>) s -> c.grab(s, row), "grab"},
        {Capability.GRAB, (Function<Service, Result>) s -> c.grab(s, null), "grab"},
        {Capability.QUEUE, (Function<Service, Result>) s -> c.queue(s, 1, 20), "download queue"},
        {Capability.COMMANDS, (Function<Service, Result>) s -> c.searchNow(s, 7), "commands"},
        {Capability.COMMANDS, (Function<Service, Result>) s -> c.commandStatus(s, 7), "commands"},
        {Capability.CALENDAR, (Function<Service, Result>) s -> c.calendar(s, 0, 86400), "calendar"},
        {Capability.HISTORY, (Function<Service, Result>) s -> c.historySince(s, 0), "history"},
        {Capability.WANTED, (Function<Service, Result>) s -> c.wantedMissing(s, 1, 10), "wanted list"},
        {Capability.HEALTH, (Function<Service, Result>) s -> c.health(s), "health"},
        {Capability.DISK_SPACE, (Function<Service, Result>) s -> c.diskSpace(s), "disk space"},
        {Capability.QUEUE_REMOVE, (Function<Service, Result>) s -> c.queueRemove(s, 7), "queue removal"},
        {Capability.SEASON_SEARCH, (Function<Service, Result>) s -> c.searchSeason(s, 7, 1), "season search"},
    };
    for (Service s : Service.values()) {
      for (Object[] k : calls) {
        if (s.caps().contains((Capability) k[0])) continue;
        @SuppressWarnings("unchecked")
        Result r = ((Function<Service, Result>) k[1]).apply(s);
        String what = s + " " + k[0] + ": " + r;
        assertEquals(what, ResultCode.ERR_INVALID_ARG, r.code());
        assertEquals(what, s.title() + " has no " + k[2], r.message());
      }
    }
    assertEquals(sent.toString(), 0, sent.size());
  }
}
