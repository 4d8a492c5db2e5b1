-- The sample database the welcome window copies: a small film-rental business with
-- made-up data. Everything here is generated: names are drawn from short word lists,
-- numbers and dates from fixed arithmetic over row numbers, so every build makes the
-- same file. Run it on an empty database (scripts/make-sample-database.sh does).

PRAGMA foreign_keys = ON;

BEGIN;

CREATE TABLE country (
    country_id INTEGER PRIMARY KEY AUTOINCREMENT,
    country TEXT NOT NULL UNIQUE,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE city (
    city_id INTEGER PRIMARY KEY AUTOINCREMENT,
    city TEXT NOT NULL,
    country_id INTEGER NOT NULL REFERENCES country (country_id) ON UPDATE CASCADE,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE address (
    address_id INTEGER PRIMARY KEY AUTOINCREMENT,
    address TEXT NOT NULL,
    district TEXT NOT NULL DEFAULT '',
    city_id INTEGER NOT NULL REFERENCES city (city_id) ON UPDATE CASCADE,
    postal_code TEXT,
    phone TEXT NOT NULL DEFAULT '',
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE language (
    language_id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE category (
    category_id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE actor (
    actor_id INTEGER PRIMARY KEY AUTOINCREMENT,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE film (
    film_id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    description TEXT,
    release_year INTEGER CHECK (release_year BETWEEN 1900 AND 2100),
    language_id INTEGER NOT NULL REFERENCES language (language_id),
    rental_duration INTEGER NOT NULL DEFAULT 3 CHECK (rental_duration > 0),
    rental_rate NUMERIC(4, 2) NOT NULL DEFAULT 4.99,
    length INTEGER CHECK (length > 0),
    replacement_cost NUMERIC(5, 2) NOT NULL DEFAULT 19.99,
    rating TEXT DEFAULT 'G' CHECK (rating IN ('G', 'PG', 'PG-13', 'R', 'NC-17')),
    special_features TEXT,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE film_actor (
    actor_id INTEGER NOT NULL REFERENCES actor (actor_id) ON DELETE CASCADE,
    film_id INTEGER NOT NULL REFERENCES film (film_id) ON DELETE CASCADE,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (actor_id, film_id)
);

CREATE TABLE film_category (
    film_id INTEGER NOT NULL REFERENCES film (film_id) ON DELETE CASCADE,
    category_id INTEGER NOT NULL REFERENCES category (category_id),
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (film_id, category_id)
);

CREATE TABLE store (
    store_id INTEGER PRIMARY KEY AUTOINCREMENT,
    manager_staff_id INTEGER UNIQUE,
    address_id INTEGER NOT NULL REFERENCES address (address_id),
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE staff (
    staff_id INTEGER PRIMARY KEY AUTOINCREMENT,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    address_id INTEGER NOT NULL REFERENCES address (address_id),
    picture BLOB,
    email TEXT,
    store_id INTEGER NOT NULL REFERENCES store (store_id),
    active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
    username TEXT NOT NULL UNIQUE,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE customer (
    customer_id INTEGER PRIMARY KEY AUTOINCREMENT,
    store_id INTEGER NOT NULL REFERENCES store (store_id),
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    email TEXT,
    address_id INTEGER NOT NULL REFERENCES address (address_id),
    active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
    create_date TEXT NOT NULL,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE inventory (
    inventory_id INTEGER PRIMARY KEY AUTOINCREMENT,
    film_id INTEGER NOT NULL REFERENCES film (film_id),
    store_id INTEGER NOT NULL REFERENCES store (store_id),
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE rental (
    rental_id INTEGER PRIMARY KEY AUTOINCREMENT,
    rental_date TEXT NOT NULL,
    inventory_id INTEGER NOT NULL REFERENCES inventory (inventory_id),
    customer_id INTEGER NOT NULL REFERENCES customer (customer_id),
    return_date TEXT,
    staff_id INTEGER NOT NULL REFERENCES staff (staff_id),
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (rental_date, inventory_id, customer_id)
);

CREATE TABLE payment (
    payment_id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL REFERENCES customer (customer_id),
    staff_id INTEGER NOT NULL REFERENCES staff (staff_id),
    rental_id INTEGER REFERENCES rental (rental_id) ON DELETE SET NULL,
    amount NUMERIC(5, 2) NOT NULL,
    payment_date TEXT NOT NULL,
    last_update TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX idx_city_country ON city (country_id);
CREATE INDEX idx_address_city ON address (city_id);
CREATE INDEX idx_actor_last_name ON actor (last_name);
CREATE INDEX idx_film_title ON film (title);
CREATE INDEX idx_film_language ON film (language_id);
CREATE INDEX idx_film_actor_film ON film_actor (film_id);
CREATE INDEX idx_customer_last_name ON customer (last_name);
CREATE INDEX idx_customer_store ON customer (store_id);
CREATE INDEX idx_inventory_film_store ON inventory (film_id, store_id);
CREATE INDEX idx_rental_customer ON rental (customer_id);
CREATE INDEX idx_rental_inventory ON rental (inventory_id);
CREATE INDEX idx_payment_customer ON payment (customer_id);
CREATE INDEX idx_payment_rental ON payment (rental_id);

-- Word lists the rows are made of.
CREATE TEMP TABLE first_names (n INTEGER PRIMARY KEY, word TEXT);
INSERT INTO first_names (word) VALUES
    ('Ada'), ('Bruno'), ('Carla'), ('Dario'), ('Elin'), ('Farid'), ('Greta'), ('Hugo'), ('Ines'), ('Jonas'),
    ('Kira'), ('Lev'), ('Mara'), ('Nils'), ('Olga'), ('Pavel'), ('Quinn'), ('Rosa'), ('Sven'), ('Tala'),
    ('Uma'), ('Vito'), ('Wanda'), ('Xaver'), ('Yara'), ('Zeno'), ('Alma'), ('Bodo'), ('Cleo'), ('Dina'),
    ('Emil'), ('Fenja'), ('Gino'), ('Hanna'), ('Ivo'), ('Jule'), ('Kemal'), ('Lina'), ('Milo'), ('Nora');
CREATE TEMP TABLE last_names (n INTEGER PRIMARY KEY, word TEXT);
INSERT INTO last_names (word) VALUES
    ('Achterberg'), ('Baldini'), ('Castell'), ('Dorner'), ('Eskola'), ('Falk'), ('Grimaldi'), ('Holm'),
    ('Ivanova'), ('Jansen'), ('Kowalski'), ('Lindqvist'), ('Moretti'), ('Nakamura'), ('Okafor'), ('Petrov'),
    ('Quast'), ('Rinaldi'), ('Sandoval'), ('Tamm'), ('Ulrich'), ('Varga'), ('Weber'), ('Xu'), ('Yilmaz'),
    ('Zeller'), ('Albers'), ('Brandt'), ('Conti'), ('Dahl'), ('Engel'), ('Fischer'), ('Gruber'), ('Haas'),
    ('Iversen'), ('Jung'), ('Keller'), ('Lorenz'), ('Mayer'), ('Novak');
CREATE TEMP TABLE adjectives (n INTEGER PRIMARY KEY, word TEXT);
INSERT INTO adjectives (word) VALUES
    ('Amber'), ('Brave'), ('Crimson'), ('Distant'), ('Electric'), ('Forgotten'), ('Golden'), ('Hidden'),
    ('Iron'), ('Jolly'), ('Kind'), ('Lonely'), ('Midnight'), ('Northern'), ('Open'), ('Paper'), ('Quiet'),
    ('Restless'), ('Silver'), ('Tiny'), ('Upper'), ('Velvet'), ('Wild'), ('Young'), ('Zealous');
CREATE TEMP TABLE nouns (n INTEGER PRIMARY KEY, word TEXT);
INSERT INTO nouns (word) VALUES
    ('Harbour'), ('Orchard'), ('Lantern'), ('Voyage'), ('Garden'), ('Compass'), ('Meadow'), ('Engine'),
    ('Island'), ('Mirror'), ('Canyon'), ('Letter'), ('Bridge'), ('Falcon'), ('Circus'), ('Tower'),
    ('Reunion'), ('Station'), ('Kingdom'), ('Melody');
CREATE TEMP TABLE places (n INTEGER PRIMARY KEY, word TEXT);
INSERT INTO places (word) VALUES
    ('Oak'), ('Mill'), ('Station'), ('Lake'), ('Church'), ('Park'), ('River'), ('Hill'), ('Market'), ('Castle'),
    ('Garden'), ('Bridge'), ('School'), ('Harbour'), ('Forest');
CREATE TEMP TABLE numbers (n INTEGER PRIMARY KEY);
WITH RECURSIVE counter (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM counter WHERE n < 8000)
INSERT INTO numbers (n) SELECT n FROM counter;

INSERT INTO country (country) VALUES
    ('Arvandia'), ('Belmora'), ('Caldonia'), ('Dravenia'), ('Estrelia'), ('Fennmark'), ('Galvania'),
    ('Halstria'), ('Isolde Isles'), ('Jorvik'), ('Kestrelia'), ('Lunaria'), ('Marrowind'), ('Norvale'),
    ('Ostrava Plains'), ('Pellucia'), ('Quaranth'), ('Rovania'), ('Sarnia'), ('Tessaly');

-- Three cities a country, named after a place word and the country's first letters.
INSERT INTO city (city, country_id)
SELECT p.word || CASE numbers.n % 3 WHEN 0 THEN 'ton' WHEN 1 THEN 'field' ELSE 'burg' END
           || ' ' || substr(c.country, 1, 3),
       c.country_id
FROM numbers
JOIN country c ON c.country_id = (numbers.n - 1) / 3 + 1
JOIN places p ON p.n = (numbers.n * 7) % 15 + 1
WHERE numbers.n <= 60;

INSERT INTO address (address, district, city_id, postal_code, phone)
SELECT ((numbers.n * 37) % 900 + 1) || ' ' || p.word || ' '
           || CASE numbers.n % 4 WHEN 0 THEN 'Street' WHEN 1 THEN 'Road' WHEN 2 THEN 'Lane' ELSE 'Avenue' END,
       'District ' || (numbers.n % 9 + 1),
       (numbers.n * 13) % 60 + 1,
       printf('%05d', (numbers.n * 7919) % 100000),
       printf('+99 %03d %06d', (numbers.n * 31) % 1000, (numbers.n * 104729) % 1000000)
FROM numbers
JOIN places p ON p.n = (numbers.n * 11) % 15 + 1
WHERE numbers.n <= 610;

INSERT INTO language (name) VALUES ('English'), ('Italian'), ('Japanese'), ('Mandarin'), ('French'), ('German');

INSERT INTO category (name) VALUES
    ('Action'), ('Animation'), ('Children'), ('Classics'), ('Comedy'), ('Documentary'), ('Drama'),
    ('Family'), ('Foreign'), ('Games'), ('Horror'), ('Music'), ('New'), ('Sci-Fi'), ('Sports'), ('Travel');

INSERT INTO actor (first_name, last_name)
SELECT f.word, l.word
FROM numbers
JOIN first_names f ON f.n = (numbers.n * 7) % 40 + 1
JOIN last_names l ON l.n = (numbers.n * 11 + numbers.n / 40) % 40 + 1
WHERE numbers.n <= 200;

INSERT INTO film (title, description, release_year, language_id, rental_duration, rental_rate, length,
                  replacement_cost, rating, special_features)
SELECT upper(a.word || ' ' || o.word) || CASE WHEN numbers.n > 500 THEN ' ' || (numbers.n / 500 + 1) ELSE '' END,
       'A ' || lower(a2.word) || ' story of a ' || lower(o2.word) || ' and a ' || lower(o.word),
       1990 + numbers.n % 34,
       CASE WHEN numbers.n % 10 < 7 THEN 1 ELSE numbers.n % 6 + 1 END,
       3 + numbers.n % 5,
       CASE numbers.n % 3 WHEN 0 THEN 0.99 WHEN 1 THEN 2.99 ELSE 4.99 END,
       46 + (numbers.n * 17) % 140,
       9.99 + (numbers.n % 21),
       CASE numbers.n % 5 WHEN 0 THEN 'G' WHEN 1 THEN 'PG' WHEN 2 THEN 'PG-13' WHEN 3 THEN 'R' ELSE 'NC-17' END,
       CASE numbers.n % 4 WHEN 0 THEN 'Trailers' WHEN 1 THEN 'Commentaries' WHEN 2 THEN 'Deleted Scenes'
                          ELSE 'Trailers,Behind the Scenes' END
FROM numbers
JOIN adjectives a ON a.n = (numbers.n - 1) % 25 + 1
JOIN nouns o ON o.n = ((numbers.n - 1) / 25) % 20 + 1
JOIN adjectives a2 ON a2.n = (numbers.n * 3) % 25 + 1
JOIN nouns o2 ON o2.n = (numbers.n * 7) % 20 + 1
WHERE numbers.n <= 600;

-- Four to six actors a film, never the same actor twice in one film.
INSERT INTO film_actor (actor_id, film_id)
SELECT DISTINCT (f.film_id * 17 + k.n * 41) % 200 + 1, f.film_id
FROM film f
JOIN numbers k ON k.n <= 4 + f.film_id % 3;

INSERT INTO film_category (film_id, category_id)
SELECT film_id, (film_id * 5) % 16 + 1 FROM film;

INSERT INTO store (store_id, manager_staff_id, address_id) VALUES (1, NULL, 1), (2, NULL, 2);

INSERT INTO staff (first_name, last_name, address_id, email, store_id, active, username) VALUES
    ('Mira', 'Achterberg', 3, 'mira.achterberg@example.com', 1, 1, 'mira'),
    ('Tobias', 'Lindqvist', 4, 'tobias.lindqvist@example.com', 2, 1, 'tobias'),
    ('Ines', 'Okafor', 5, 'ines.okafor@example.com', 1, 1, 'ines'),
    ('Karl', 'Weber', 6, 'karl.weber@example.com', 2, 0, 'karl');
UPDATE store SET manager_staff_id = store_id;

INSERT INTO customer (store_id, first_name, last_name, email, address_id, active, create_date)
SELECT numbers.n % 2 + 1,
       f.word,
       l.word,
       lower(f.word) || '.' || lower(l.word) || numbers.n || '@example.com',
       numbers.n + 10,
       CASE WHEN numbers.n % 37 = 0 THEN 0 ELSE 1 END,
       datetime('2022-01-03 09:00:00', '+' || ((numbers.n * 11) % 360) || ' days')
FROM numbers
JOIN first_names f ON f.n = (numbers.n * 13) % 40 + 1
JOIN last_names l ON l.n = (numbers.n * 29 + 3) % 40 + 1
WHERE numbers.n <= 600;

-- Two to four copies of a film in each store.
INSERT INTO inventory (film_id, store_id)
SELECT f.film_id, s.store_id
FROM film f
JOIN store s
JOIN numbers k ON k.n <= 2 + (f.film_id + s.store_id) % 3
ORDER BY f.film_id, s.store_id, k.n;

-- Rentals spread over a year; the latest ones are still out.
INSERT INTO rental (rental_date, inventory_id, customer_id, return_date, staff_id)
SELECT datetime('2023-02-01 10:00:00', '+' || (numbers.n * 61) || ' minutes'),
       (numbers.n * 7919) % (SELECT count(*) FROM inventory) + 1,
       (numbers.n * 389) % 600 + 1,
       CASE WHEN numbers.n > 5900 THEN NULL
            ELSE datetime('2023-02-01 10:00:00', '+' || (numbers.n * 61 + 1440 * (1 + numbers.n % 7)) || ' minutes')
       END,
       numbers.n % 4 + 1
FROM numbers
WHERE numbers.n <= 6000;

INSERT INTO payment (customer_id, staff_id, rental_id, amount, payment_date)
SELECT r.customer_id,
       r.staff_id,
       r.rental_id,
       f.rental_rate + CASE WHEN julianday(r.return_date) - julianday(r.rental_date) > f.rental_duration
                            THEN round(julianday(r.return_date) - julianday(r.rental_date) - f.rental_duration)
                            ELSE 0 END,
       r.rental_date
FROM rental r
JOIN inventory i ON i.inventory_id = r.inventory_id
JOIN film f ON f.film_id = i.film_id
WHERE r.return_date IS NOT NULL;

CREATE VIEW customer_list AS
SELECT cu.customer_id AS id,
       cu.first_name || ' ' || cu.last_name AS name,
       a.address AS address,
       a.postal_code AS "zip code",
       a.phone AS phone,
       ci.city AS city,
       co.country AS country,
       CASE WHEN cu.active THEN 'active' ELSE '' END AS notes,
       cu.store_id AS sid
FROM customer cu
JOIN address a ON a.address_id = cu.address_id
JOIN city ci ON ci.city_id = a.city_id
JOIN country co ON co.country_id = ci.country_id;

CREATE VIEW film_list AS
SELECT f.film_id AS fid,
       f.title AS title,
       f.description AS description,
       c.name AS category,
       f.rental_rate AS price,
       f.length AS length,
       f.rating AS rating,
       (SELECT group_concat(a.first_name || ' ' || a.last_name, ', ')
        FROM film_actor fa JOIN actor a ON a.actor_id = fa.actor_id
        WHERE fa.film_id = f.film_id) AS actors
FROM film f
LEFT JOIN film_category fc ON fc.film_id = f.film_id
LEFT JOIN category c ON c.category_id = fc.category_id;

CREATE VIEW sales_by_film_category AS
SELECT c.name AS category, round(sum(p.amount), 2) AS total_sales
FROM payment p
JOIN rental r ON r.rental_id = p.rental_id
JOIN inventory i ON i.inventory_id = r.inventory_id
JOIN film_category fc ON fc.film_id = i.film_id
JOIN category c ON c.category_id = fc.category_id
GROUP BY c.name
ORDER BY total_sales DESC;

CREATE VIEW sales_by_store AS
SELECT ci.city || ', ' || co.country AS store,
       m.first_name || ' ' || m.last_name AS manager,
       round(sum(p.amount), 2) AS total_sales
FROM payment p
JOIN rental r ON r.rental_id = p.rental_id
JOIN inventory i ON i.inventory_id = r.inventory_id
JOIN store s ON s.store_id = i.store_id
JOIN address a ON a.address_id = s.address_id
JOIN city ci ON ci.city_id = a.city_id
JOIN country co ON co.country_id = ci.country_id
JOIN staff m ON m.staff_id = s.manager_staff_id
GROUP BY s.store_id
ORDER BY total_sales DESC;

CREATE VIEW actor_film_count AS
SELECT a.actor_id, a.first_name, a.last_name, count(fa.film_id) AS films
FROM actor a
LEFT JOIN film_actor fa ON fa.actor_id = a.actor_id
GROUP BY a.actor_id;

DROP TABLE first_names;
DROP TABLE last_names;
DROP TABLE adjectives;
DROP TABLE nouns;
DROP TABLE places;
DROP TABLE numbers;

COMMIT;

-- The stamps of the generated rows would otherwise tell when the file was built.
UPDATE country SET last_update = '2023-01-01 00:00:00';
UPDATE city SET last_update = '2023-01-01 00:00:00';
UPDATE address SET last_update = '2023-01-01 00:00:00';
UPDATE language SET last_update = '2023-01-01 00:00:00';
UPDATE category SET last_update = '2023-01-01 00:00:00';
UPDATE actor SET last_update = '2023-01-01 00:00:00';
UPDATE film_actor SET last_update = '2023-01-01 00:00:00';
UPDATE film_category SET last_update = '2023-01-01 00:00:00';
UPDATE store SET last_update = '2023-01-01 00:00:00';
UPDATE staff SET last_update = '2023-01-01 00:00:00';
UPDATE inventory SET last_update = '2023-01-01 00:00:00';
UPDATE payment SET last_update = '2023-01-01 00:00:00';

UPDATE customer SET last_update = '2023-01-01 00:00:00';
UPDATE film SET last_update = '2023-01-01 00:00:00';
UPDATE rental SET last_update = '2023-01-01 00:00:00';

-- Every change of a row stamps it.
CREATE TRIGGER customer_last_update AFTER UPDATE ON customer
BEGIN
    UPDATE customer SET last_update = CURRENT_TIMESTAMP WHERE customer_id = NEW.customer_id;
END;

CREATE TRIGGER film_last_update AFTER UPDATE ON film
BEGIN
    UPDATE film SET last_update = CURRENT_TIMESTAMP WHERE film_id = NEW.film_id;
END;

CREATE TRIGGER rental_last_update AFTER UPDATE ON rental
BEGIN
    UPDATE rental SET last_update = CURRENT_TIMESTAMP WHERE rental_id = NEW.rental_id;
END;

-- A film's copies go before the film does.
CREATE TRIGGER film_delete_inventory BEFORE DELETE ON film
BEGIN
    DELETE FROM inventory WHERE film_id = OLD.film_id
        AND inventory_id NOT IN (SELECT inventory_id FROM rental);
END;

PRAGMA foreign_key_check;
VACUUM;
