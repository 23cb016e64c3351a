/** Gives a function that yields the seed's sequence of numbers in [0, 1). */
export declare function seededRandom(seed: number): () => number;
