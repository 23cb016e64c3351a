// The node graphs a list offers. Two collaborators who edit one graph at once leave two records of
// its id; a clip names a graph by its id, and the editor shows the first record of it, so a list
// offers each id once, as that record: an entry never opens a graph other than the one it names.

export function listedGraphs<G extends { id: string }>(graphs: readonly G[]): G[] {
  const seen = new Set<string>();
  return graphs.filter((g) => {
    if (seen.has(g.id)) return false;
    seen.add(g.id);
    return true;
  });
}
